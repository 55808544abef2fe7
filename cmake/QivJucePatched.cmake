# The framework's modules, mended where outside bytes (a host's saved state, the Standalone
# application's settings file) reach them. The installed modules are never changed: configure
# copies them into the build tree, applies the patch carried beside this file to the copy, and
# declares the framework's module targets from the copy, as the framework's own package
# configuration would from the installed folder.
#
# The patch is written against one framework version; configure stops with a message when it
# does not apply to the installed one.

set(QIV_JUCE_VERSION 7.0.5)
set(QIV_JUCE_PATCH ${CMAKE_CURRENT_LIST_DIR}/juce-${QIV_JUCE_VERSION}-outside-bytes.patch)
set(QIV_JUCE_MODULES_SOURCE /usr/share/juce/modules CACHE PATH
    "The installed framework modules that the build copies and patches")

find_path(QIV_JUCE_CMAKE_DIR JUCEModuleSupport.cmake
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake /usr/lib/cmake /usr/local/lib/cmake
    PATH_SUFFIXES JUCE-${QIV_JUCE_VERSION}
    NO_DEFAULT_PATH)
if(NOT QIV_JUCE_CMAKE_DIR OR NOT EXISTS ${QIV_JUCE_MODULES_SOURCE}/juce_core/juce_core.h)
    message(FATAL_ERROR "JUCE ${QIV_JUCE_VERSION} is not installed (looked for its CMake files "
        "and its modules in ${QIV_JUCE_MODULES_SOURCE}). On Debian 12: scripts/install-packages.sh run")
endif()

find_program(QIV_PATCH_PROGRAM patch)
if(NOT QIV_PATCH_PROGRAM)
    message(FATAL_ERROR "The 'patch' program is needed to mend the framework's modules "
        "(Debian package patch): scripts/install-packages.sh run")
endif()

set(_qiv_modules
    juce_analytics juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_plugin_client
    juce_audio_processors juce_audio_utils juce_box2d juce_core juce_cryptography
    juce_data_structures juce_dsp juce_events juce_graphics juce_gui_basics juce_gui_extra
    juce_opengl juce_osc juce_product_unlocking juce_video)

set(QIV_JUCE_MODULES_DIR ${CMAKE_BINARY_DIR}/juce-modules)
file(SHA256 ${QIV_JUCE_PATCH} _qiv_patch_hash)
set(_qiv_stamp ${QIV_JUCE_MODULES_DIR}/.qiv-patched)
set(_qiv_stamp_text "${QIV_JUCE_MODULES_SOURCE} ${_qiv_patch_hash}")
if(EXISTS ${_qiv_stamp})
    file(READ ${_qiv_stamp} _qiv_old_stamp)
endif()

# Copied and patched once, and again whenever the patch or the installed folder changes.
if(NOT _qiv_old_stamp STREQUAL _qiv_stamp_text)
    message(STATUS "Copying the framework's modules to ${QIV_JUCE_MODULES_DIR} and patching them")
    file(REMOVE_RECURSE ${QIV_JUCE_MODULES_DIR})
    file(MAKE_DIRECTORY ${QIV_JUCE_MODULES_DIR})
    foreach(_qiv_module IN LISTS _qiv_modules)
        file(COPY ${QIV_JUCE_MODULES_SOURCE}/${_qiv_module} DESTINATION ${QIV_JUCE_MODULES_DIR})
    endforeach()
    # A dry run first, so that a patch that does not fit changes nothing and says why.
    foreach(_qiv_pass --dry-run "")
        execute_process(
            COMMAND ${QIV_PATCH_PROGRAM} -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch ${_qiv_pass}
                -d ${QIV_JUCE_MODULES_DIR} -i ${QIV_JUCE_PATCH}
            RESULT_VARIABLE _qiv_result
            OUTPUT_VARIABLE _qiv_output
            ERROR_VARIABLE _qiv_output)
        if(NOT _qiv_result EQUAL 0)
            file(REMOVE_RECURSE ${QIV_JUCE_MODULES_DIR})
            message(FATAL_ERROR "The framework patch ${QIV_JUCE_PATCH} does not apply to the "
                "modules in ${QIV_JUCE_MODULES_SOURCE}: it is written for JUCE ${QIV_JUCE_VERSION} "
                "as Debian 12 packages it (juce-modules-source). patch said:\n${_qiv_output}")
        endif()
    endforeach()
    file(WRITE ${_qiv_stamp} "${_qiv_stamp_text}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QIV_JUCE_PATCH})

# What the framework's package configuration does, with the patched copy as the modules' home.
include(${QIV_JUCE_CMAKE_DIR}/LV2_HELPER.cmake)
if(NOT TARGET juce::juceaide)
    find_program(QIV_JUCEAIDE juceaide
        PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/juce /usr/lib/juce NO_DEFAULT_PATH)
    add_executable(juce::juceaide IMPORTED)
    set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION ${QIV_JUCEAIDE})
endif()
set(JUCE_MODULES_DIR ${QIV_JUCE_MODULES_DIR} CACHE INTERNAL "The path to JUCE modules")
include(${QIV_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake)
include(${QIV_JUCE_CMAKE_DIR}/JUCEUtils.cmake)
foreach(_qiv_module IN LISTS _qiv_modules)
    juce_add_module(${QIV_JUCE_MODULES_DIR}/${_qiv_module} ALIAS_NAMESPACE juce)
endforeach()
