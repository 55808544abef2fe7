# One meter product: VST3, LV2 and Standalone wrappers around a product's core library, and the
# tests that load the built bundles in hosts.
#
#   qiv_add_product(<target>
#       NAME "Qiv Brolt" CODE QQb2 LV2_NAME brolt
#       CHANNEL_CONFIGS "{2,2},{1,1},{1,2}"      # in the product's order; the first is the default
#       PARAMETERS hold lrms                     # parameter IDs in index order
#       STATE QIVBROLTsettings                   # the element of its state chunk
#       CORE <static library holding the processor>
#       SOURCES <the plug-in entry file>
#       [SHIPPED_VST3_CLASS_ID <32 hex digits>]  # identities already stored in users' projects:
#       [SHIPPED_LV2_URI <uri>])                 # configuring fails if the derived ones differ
#
# The core library is recorded for every product (the reliability checks link them all), also
# when the plug-in bundles are not built. The formats built are QIV_PLUGIN_FORMATS. The host
# tests are registered by tests/host, which calls qiv_add_product_host_tests for every product
# recorded here.

set(QIV_MANUFACTURER "Qivzindrel")
# 0x00516976: a leading zero byte, then "Qiv". The build helpers cannot spell it as four
# printable characters, so it is given to the compiler as a number (see below).
set(QIV_MANUFACTURER_CODE_HEX 00516976)
set(QIV_WEBSITE "https://meters.qivzindrel.example")
set(QIV_EMAIL "support@meters.qivzindrel.example")
set(QIV_LV2_URI_BASE "https://meters.qivzindrel.example/lv2")
# The framework's VST3 wrapper builds a plug-in's class ID from this fixed prefix, the
# manufacturer code and the product code.
set(QIV_VST3_CLASS_ID_PREFIX ABCDEF019182FAEB)
set(QIV_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

foreach(_qiv_format IN LISTS QIV_PLUGIN_FORMATS)
    if(NOT _qiv_format MATCHES "^(VST3|LV2|Standalone)$")
        message(FATAL_ERROR "QIV_PLUGIN_FORMATS: '${_qiv_format}' is none of VST3, LV2, Standalone")
    endif()
endforeach()
if(QIV_BUILD_PLUGINS AND NOT QIV_PLUGIN_FORMATS)
    message(FATAL_ERROR "QIV_PLUGIN_FORMATS names no format; build no plug-ins with -DQIV_BUILD_PLUGINS=OFF")
endif()

# qiv_vst3_class_id(<out var> <four-character product code>)
function(qiv_vst3_class_id out code)
    string(LENGTH "${code}" length)
    if(NOT length EQUAL 4)
        message(FATAL_ERROR "a product code has four characters, not '${code}'")
    endif()
    string(HEX "${code}" code_hex)
    string(TOUPPER "${QIV_VST3_CLASS_ID_PREFIX}${QIV_MANUFACTURER_CODE_HEX}${code_hex}" id)
    set(${out} ${id} PARENT_SCOPE)
endfunction()

# The framework's LV2 build step loads each plug-in into a helper program that writes the
# bundle's description, and a processor that is destroyed saves the user's settings. Defining
# the helper here (the framework then uses ours instead of making its own) lets it run with its
# settings folders inside the build tree, so building never writes the developer's own settings.
if(QIV_BUILD_PLUGINS AND "LV2" IN_LIST QIV_PLUGIN_FORMATS AND NOT TARGET juce_lv2_helper)
    get_target_property(_qiv_module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    add_executable(juce_lv2_helper
        ${_qiv_module_path}/juce_audio_plugin_client/LV2/juce_LV2TurtleDumpProgram.cpp
        ${CMAKE_CURRENT_LIST_DIR}/lv2helper/PrivateSettingsFolders.cpp)
    target_compile_features(juce_lv2_helper PRIVATE cxx_std_17)
    target_compile_definitions(juce_lv2_helper PRIVATE
        QIV_LV2_HELPER_HOME="${CMAKE_BINARY_DIR}/lv2-helper-home")
    set_target_properties(juce_lv2_helper PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
    set(THREADS_PREFER_PTHREAD_FLAG ON)
    find_package(Threads REQUIRED)
    target_link_libraries(juce_lv2_helper PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
endif()

function(qiv_add_product target)
    cmake_parse_arguments(ARG ""
        "NAME;CODE;LV2_NAME;CHANNEL_CONFIGS;CORE;STATE;SHIPPED_VST3_CLASS_ID;SHIPPED_LV2_URI"
        "SOURCES;PARAMETERS" ${ARGN})
    foreach(required NAME CODE LV2_NAME CHANNEL_CONFIGS CORE STATE PARAMETERS SOURCES)
        if(NOT ARG_${required})
            message(FATAL_ERROR "qiv_add_product(${target}): ${required} is missing")
        endif()
    endforeach()

    set_property(GLOBAL APPEND PROPERTY QIV_PRODUCT_CORES ${ARG_CORE})

    qiv_vst3_class_id(class_id ${ARG_CODE})
    set(lv2_uri "${QIV_LV2_URI_BASE}/${ARG_LV2_NAME}")
    if(ARG_SHIPPED_VST3_CLASS_ID AND NOT class_id STREQUAL ARG_SHIPPED_VST3_CLASS_ID)
        message(FATAL_ERROR "${ARG_NAME}: the VST3 class ID would become ${class_id}, but hosts "
            "know the product as ${ARG_SHIPPED_VST3_CLASS_ID}")
    endif()
    if(ARG_SHIPPED_LV2_URI AND NOT lv2_uri STREQUAL ARG_SHIPPED_LV2_URI)
        message(FATAL_ERROR "${ARG_NAME}: the LV2 URI would become ${lv2_uri}, but hosts "
            "know the product as ${ARG_SHIPPED_LV2_URI}")
    endif()

    if(NOT QIV_BUILD_PLUGINS)
        return()
    endif()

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
        FORMATS ${QIV_PLUGIN_FORMATS}
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        COPY_PLUGIN_AFTER_BUILD FALSE
        VST3_CATEGORIES Fx Analyzer
        LV2URI "${lv2_uri}"
        LV2_SHARED_LIBRARY_NAME "${target}")

    target_sources(${target} PRIVATE ${ARG_SOURCES})

    # A sanitizer's runtime (and the fuzzer's coverage hooks) is linked into executables only: a
    # bundle built with one takes those functions from the program that loads it, so it must be
    # let link with them undefined.
    if(QIV_SANITIZE OR QIV_FUZZ)
        foreach(format VST3 LV2)
            if(TARGET ${target}_${format})
                get_target_property(options ${target}_${format} LINK_OPTIONS)
                list(REMOVE_ITEM options "-Wl,--no-undefined")
                set_target_properties(${target}_${format} PROPERTIES LINK_OPTIONS "${options}")
            endif()
        endforeach()
    endif()

    # The manufacturer code replaces the placeholder given above; Debian's JUCE ignores the
    # LV2URI argument, so the URI is defined here as well.
    target_compile_definitions(${target} PUBLIC
        JucePlugin_PreferredChannelConfigurations=${ARG_CHANNEL_CONFIGS}
        JucePlugin_LV2URI="${lv2_uri}")
    get_target_property(_defs ${target} COMPILE_DEFINITIONS)
    get_target_property(_idefs ${target} INTERFACE_COMPILE_DEFINITIONS)
    list(TRANSFORM _defs REPLACE "^JucePlugin_ManufacturerCode=.*$" "JucePlugin_ManufacturerCode=0x${QIV_MANUFACTURER_CODE_HEX}")
    list(TRANSFORM _idefs REPLACE "^JucePlugin_ManufacturerCode=.*$" "JucePlugin_ManufacturerCode=0x${QIV_MANUFACTURER_CODE_HEX}")
    set_target_properties(${target} PROPERTIES COMPILE_DEFINITIONS "${_defs}" INTERFACE_COMPILE_DEFINITIONS "${_idefs}")

    target_link_libraries(${target} PUBLIC ${ARG_CORE} qiv_juce PRIVATE qiv_warnings)

    # The Standalone application starts from our entry point, which ends it with a message when
    # no display can be opened instead of letting the framework crash on its first window.
    if(TARGET ${target}_Standalone)
        target_sources(${target}_Standalone PRIVATE ${PROJECT_SOURCE_DIR}/toolkit/StandaloneMain.cpp)
        target_compile_definitions(${target}_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_ENTRYPOINT=1)
        target_link_libraries(${target}_Standalone PRIVATE ${CMAKE_DL_LIBS})
    endif()

    # The framework's generator writes the maker's e-mail as a bare address (which LV2 hosts
    # read as a file next to the bundle) and knows no plug-in class but Plugin and Instrument.
    # Runs after the framework's own step, which the call above added first.
    if(TARGET ${target}_LV2)
        add_custom_command(TARGET ${target}_LV2 POST_BUILD
            COMMAND ${CMAKE_COMMAND} "-DDESCRIPTION=$<TARGET_FILE_DIR:${target}_LV2>/dsp.ttl"
                -P ${QIV_CMAKE_DIR}/QivLv2Description.cmake
            VERBATIM)
    endif()

    # What the host tests need to know about the product.
    set_target_properties(${target} PROPERTIES
        QIV_NAME "${ARG_NAME}"
        QIV_SHORT_NAME ${ARG_LV2_NAME}
        QIV_LV2_URI "${lv2_uri}"
        QIV_VST3_CLASS_ID ${class_id}
        QIV_CHANNEL_CONFIGS "${ARG_CHANNEL_CONFIGS}"
        QIV_PARAMETERS "${ARG_PARAMETERS}"
        QIV_STATE ${ARG_STATE})
    set_property(GLOBAL APPEND PROPERTY QIV_PRODUCTS ${target})
endfunction()

# qiv_add_product_host_tests(<product target>): the built bundles of one product driven through
# their state entry points (EntryPointTest.cpp), loaded through the framework's hosting classes
# (one test executable per product for each, from the same source) and through independent hosts
# (independent_hosts.sh), and its Standalone application. Called from tests/host, whose sources
# and tools it uses, in a tree that builds the VST3 and LV2 bundles.
function(qiv_add_product_host_tests product)
    foreach(property NAME SHORT_NAME LV2_URI VST3_CLASS_ID CHANNEL_CONFIGS PARAMETERS STATE)
        get_target_property(${property} ${product} QIV_${property})
    endforeach()

    # The VST3 component's setState and the LV2 state restore handed damaged blocks.
    set(test ${SHORT_NAME}_entry_tests)
    qiv_add_test(${test}
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/EntryPointTest.cpp
        LIBS qiv_entry_points
        TEST_PREFIX "${SHORT_NAME}: "
        PROPERTIES TIMEOUT 300 LABELS host)
    target_compile_definitions(${test} PRIVATE
        QIV_PRODUCT_NAME="${NAME}"
        QIV_PRODUCT_VST3_BINARY="$<TARGET_FILE:${product}_VST3>"
        QIV_PRODUCT_VST3_CLASS_ID="${VST3_CLASS_ID}"
        QIV_PRODUCT_LV2_BINARY="$<TARGET_FILE:${product}_LV2>"
        QIV_PRODUCT_LV2_URI="${LV2_URI}"
        QIV_PRODUCT_STATE_TAG="${STATE}")
    add_dependencies(${test} ${product}_VST3 ${product}_LV2)

    # The tests below need the Standalone too, and a tree without sanitizers: the outside hosts
    # cannot load a sanitized bundle (they lack the sanitizer's runtime), and what the others
    # check does not depend on the sanitizers, which the entry tests above are run under.
    if(QIV_SANITIZE OR NOT TARGET ${product}_Standalone)
        return()
    endif()

    # Parameter IDs as a list of string literals for the test's table.
    list(TRANSFORM PARAMETERS PREPEND "\"" OUTPUT_VARIABLE parameter_literals)
    list(TRANSFORM parameter_literals APPEND "\"")
    list(JOIN parameter_literals "," parameter_literals)

    set(test ${SHORT_NAME}_host_tests)
    qiv_add_test(${test}
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PluginHostTest.cpp
        LIBS qiv_juce
        PROPERTIES TIMEOUT 120 LABELS host)
    target_compile_definitions(${test} PRIVATE
        QIV_PRODUCT_NAME="${NAME}"
        QIV_PRODUCT_VST3_BINARY="$<TARGET_FILE:${product}_VST3>"
        QIV_PRODUCT_LV2_BINARY="$<TARGET_FILE:${product}_LV2>"
        QIV_PRODUCT_LV2_URI="${LV2_URI}"
        QIV_PRODUCT_CHANNEL_CONFIGS=${CHANNEL_CONFIGS}
        QIV_PRODUCT_PARAMETERS=${parameter_literals}
        QIV_PRODUCT_STATE_TAG="${STATE}"
        # The test points $TMPDIR and $HOME here (see the test's first lines).
        QIV_HOST_TEST_DIR="${CMAKE_CURRENT_BINARY_DIR}/host-test-env/${SHORT_NAME}")
    # The test loads the bundles from disk, so they must be up to date before it runs.
    add_dependencies(${test} ${product}_VST3 ${product}_LV2)

    # The same bundles in independent hosts. A host program that is not installed makes its
    # test report "skipped" (exit code 77) rather than fail.
    set(hosts ${CMAKE_CURRENT_SOURCE_DIR}/independent_hosts.sh)
    add_test(NAME ${SHORT_NAME}_lv2info
        COMMAND bash ${hosts} lv2info "$<TARGET_FILE_DIR:${product}_LV2>" ${LV2_URI} "${NAME}")
    add_test(NAME ${SHORT_NAME}_jalv
        COMMAND bash ${hosts} jalv "$<TARGET_FILE_DIR:${product}_LV2>" ${LV2_URI} "${NAME}" ${PARAMETERS})
    add_test(NAME ${SHORT_NAME}_vst3_scanner
        COMMAND bash ${hosts} vst3-scanner "$<TARGET_FILE_DIR:${product}_VST3>/../.." ${VST3_CLASS_ID} "${NAME}")
    set_tests_properties(${SHORT_NAME}_lv2info ${SHORT_NAME}_jalv ${SHORT_NAME}_vst3_scanner PROPERTIES
        TIMEOUT 90 SKIP_RETURN_CODE 77 LABELS host)
    # Each jalv run starts a JACK server of its own; two starting at once on a busy machine can
    # miss their start-up window, so the products' jalv runs take turns.
    set_tests_properties(${SHORT_NAME}_jalv PROPERTIES RESOURCE_LOCK qiv_jack_server)

    # The Standalone application started without a display (a message and its own exit status,
    # no file touched) and with one (it starts).
    add_test(NAME ${SHORT_NAME}_standalone_display
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/standalone_display.sh "$<TARGET_FILE:${product}_Standalone>" "${NAME}")
    # xvfb-run -a picks a free display number without locking it against a second xvfb-run
    # starting at the same moment, so the products' runs take turns.
    set_tests_properties(${SHORT_NAME}_standalone_display PROPERTIES TIMEOUT 120 LABELS host
        RESOURCE_LOCK qiv_xvfb)

    # The Standalone application started with damaged settings files (on a display of its own),
    # closed as a user closes it, and the settings it saves then.
    add_test(NAME ${SHORT_NAME}_standalone_settings
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/standalone_settings.sh "$<TARGET_FILE:${product}_Standalone>" "${NAME}"
            $<TARGET_FILE:qiv_saved_state> $<TARGET_FILE:qiv_x11_window>)
    set_tests_properties(${SHORT_NAME}_standalone_settings PROPERTIES TIMEOUT 300 LABELS host
        SKIP_RETURN_CODE 77 RESOURCE_LOCK qiv_xvfb)

    get_target_property(processors_module_path juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    set_tests_properties(${SHORT_NAME}_lv2info PROPERTIES ENVIRONMENT
        QIV_LV2_CORE_BUNDLE=${processors_module_path}/juce_audio_processors/format_types/LV2_SDK/lv2/lv2/core)
endfunction()
