# qiv_add_generated_art(<target> NAMESPACE <ns> HEADER <name.h> GENERATOR <executable target>
#                       FILES <a.png> ...)
#
# Runs the generator at build time (it writes the listed files into a folder of the build tree)
# and embeds the images with juce_add_binary_data as the static library <target>.

function(qiv_add_generated_art target)
    cmake_parse_arguments(ARG "" "NAMESPACE;HEADER;GENERATOR" "FILES" ${ARGN})

    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_images)
    set(images)
    foreach(name IN LISTS ARG_FILES)
        list(APPEND images ${dir}/${name})
    endforeach()

    add_custom_command(OUTPUT ${images}
        COMMAND ${ARG_GENERATOR} ${dir}
        DEPENDS ${ARG_GENERATOR}
        COMMENT "Drawing the images of ${target}"
        VERBATIM)

    # juce_add_binary_data insists that its inputs exist when CMake configures, so empty
    # placeholders stand in until the generator has run.
    file(MAKE_DIRECTORY ${dir})
    foreach(image IN LISTS images)
        if(NOT EXISTS ${image})
            file(TOUCH ${image})
        endif()
    endforeach()

    juce_add_binary_data(${target} NAMESPACE ${ARG_NAMESPACE} HEADER_NAME ${ARG_HEADER} SOURCES ${images})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)

    # The framework's encoding step only depends on its list of file names; make it follow the
    # images themselves, so that redrawn images are embedded again.
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode/BinaryData1.cpp
        APPEND DEPENDS ${images})
endfunction()
