# One meter product: VST3, LV2 and Standalone wrappers around a product's core library.
#
#   qiv_add_product(<target>
#       NAME "Qiv Brolt" CODE QQb2 LV2_NAME brolt
#       CHANNEL_CONFIGS "{2,2},{1,1},{1,2}"
#       CORE <static library holding the processor>
#       SOURCES <the plug-in entry file>)

set(QIV_MANUFACTURER "Qivzindrel")
set(QIV_MANUFACTURER_CODE Qiv_)   # 0x00516976 as four characters is not printable; see below
set(QIV_WEBSITE "https://meters.qivzindrel.example")
set(QIV_EMAIL "support@meters.qivzindrel.example")
set(QIV_LV2_URI_BASE "https://meters.qivzindrel.example/lv2")

function(qiv_add_product target)
    cmake_parse_arguments(ARG "" "NAME;CODE;LV2_NAME;CHANNEL_CONFIGS;CORE" "SOURCES" ${ARGN})

    juce_add_plugin(${target}
        PRODUCT_NAME "${ARG_NAME}"
        PLUGIN_NAME "${ARG_NAME}"
        COMPANY_NAME "${QIV_MANUFACTURER}"
        COMPANY_WEBSITE "${QIV_WEBSITE}"
        COMPANY_EMAIL "${QIV_EMAIL}"
        DESCRIPTION "${ARG_NAME} level meter"
        VERSION ${PROJECT_VERSION}
        PLUGIN_MANUFACTURER_CODE Qivz
        PLUGIN_CODE ${ARG_CODE}
        FORMATS VST3 LV2 Standalone
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        COPY_PLUGIN_AFTER_BUILD FALSE
        VST3_CATEGORIES Fx Analyzer
        LV2URI "${QIV_LV2_URI_BASE}/${ARG_LV2_NAME}"
        LV2_SHARED_LIBRARY_NAME "${target}")

    target_sources(${target} PRIVATE ${ARG_SOURCES})

    # The manufacturer code is 0x00516976 (a leading zero byte, then "Qiv"), which the build
    # helpers cannot spell as four printable characters, so it is given as a number here.
    # Debian's JUCE ignores the LV2URI argument, so the URI is defined here as well.
    target_compile_definitions(${target} PUBLIC
        JucePlugin_PreferredChannelConfigurations=${ARG_CHANNEL_CONFIGS}
        JucePlugin_LV2URI="${QIV_LV2_URI_BASE}/${ARG_LV2_NAME}")
    get_target_property(_defs ${target} COMPILE_DEFINITIONS)
    get_target_property(_idefs ${target} INTERFACE_COMPILE_DEFINITIONS)
    list(TRANSFORM _defs REPLACE "^JucePlugin_ManufacturerCode=.*$" "JucePlugin_ManufacturerCode=0x00516976")
    list(TRANSFORM _idefs REPLACE "^JucePlugin_ManufacturerCode=.*$" "JucePlugin_ManufacturerCode=0x00516976")
    set_target_properties(${target} PROPERTIES COMPILE_DEFINITIONS "${_defs}" INTERFACE_COMPILE_DEFINITIONS "${_idefs}")

    target_link_libraries(${target} PUBLIC ${ARG_CORE} qiv_juce PRIVATE qiv_warnings)
endfunction()
