# The JUCE modules are compiled once, into one static library that every product, format
# wrapper, test and benchmark links. JUCE's own per-plug-in shared-code targets would compile
# the modules again for each product because they carry the product's name and codes.

add_library(qiv_juce STATIC)

target_link_libraries(qiv_juce PRIVATE
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_gui_extra
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

# Settings that every user of the library must see exactly as the library was compiled with.
set(QIV_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # No VST 2 SDK here, so the VST3 build cannot claim to replace a VST 2 build.
    JUCE_VST3_CAN_REPLACE_VST2=0
    # The host tests load the built bundles through the framework's own hosting classes.
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_PLUGINHOST_LADSPA=0)

target_compile_definitions(qiv_juce PUBLIC ${QIV_JUCE_DEFINITIONS})

# Format flags as the plug-ins see them, so the modules agree with the wrappers.
target_compile_definitions(qiv_juce PRIVATE
    JucePlugin_Build_VST=0 JucePlugin_Build_VST3=1 JucePlugin_Build_AU=0 JucePlugin_Build_AUv3=0
    JucePlugin_Build_RTAS=0 JucePlugin_Build_AAX=0 JucePlugin_Build_Standalone=1
    JucePlugin_Build_Unity=0 JucePlugin_Build_LV2=1)

set_target_properties(qiv_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

# Re-export what the modules' own targets give their users (module availability flags, include
# folders), minus anything that names a particular plug-in.
target_compile_definitions(qiv_juce INTERFACE
    $<FILTER:$<TARGET_PROPERTY:qiv_juce,COMPILE_DEFINITIONS>,EXCLUDE,^JucePlugin_>)
target_include_directories(qiv_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:qiv_juce,INCLUDE_DIRECTORIES>)
target_compile_features(qiv_juce PUBLIC cxx_std_17)

# Warnings for our own code only; the framework's headers are included as system headers.
add_library(qiv_warnings INTERFACE)
target_compile_options(qiv_warnings INTERFACE -Wall -Wextra -Wshadow -Wno-missing-field-initializers)
