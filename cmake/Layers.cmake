# korvelpi_layer([USES folder...] [LINKS target...])
#
# Makes the current folder of src/ a static library, named for its path: src/ipcam/http is korvelpi_ipcam_http.
# A sub-folder without a CMakeLists.txt belongs to it. USES names the folders whose headers it may include (with
# whatever those use); each must have been declared earlier, so there is no cycle, and any other include fails the
# build.
function(korvelpi_layer)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "USES;LINKS")
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    korvelpi_layer_target(target ${folder})
    korvelpi_folder_files(files)

    add_library(${target} STATIC ${files})
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(${target} PUBLIC ${arg_LINKS})

    set_property(GLOBAL APPEND PROPERTY KORVELPI_OBJECTS $<TARGET_OBJECTS:${target}>)

    set(allowed ${folder})
    foreach(used IN LISTS arg_USES)
        korvelpi_layer_target(used_target ${used})
        if(NOT TARGET ${used_target})
            message(FATAL_ERROR "${folder} uses ${used}, which does not lie below it")
        endif()
        target_link_libraries(${target} PUBLIC ${used_target})
        get_target_property(inherited ${used_target} KORVELPI_ALLOWED)
        list(APPEND allowed ${inherited})
    endforeach()
    list(REMOVE_DUPLICATES allowed)
    set_target_properties(${target} PROPERTIES KORVELPI_ALLOWED "${allowed}")

    add_custom_command(
        OUTPUT includes.checked
        COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}/src "-DALLOWED=${allowed}" "-DFILES=${files}"
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
        COMMAND ${CMAKE_COMMAND} -E touch includes.checked
        DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
        COMMENT "Checking the includes of ${folder}"
        VERBATIM)
    target_sources(${target} PRIVATE includes.checked)
endfunction()

function(korvelpi_layer_target out folder)
    string(REPLACE "/" "_" name ${folder})
    set(${out} korvelpi_${name} PARENT_SCOPE)
endfunction()

# The sources and headers of the current folder, less those of sub-folders that are targets of their own.
function(korvelpi_folder_files out)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS *.cpp *.h)
    file(GLOB_RECURSE nested RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} */CMakeLists.txt)
    foreach(list_file IN LISTS nested)
        get_filename_component(nested_folder ${list_file} DIRECTORY)
        if(nested_folder)
            file(GLOB_RECURSE theirs ${nested_folder}/*)
            list(REMOVE_ITEM files ${theirs})
        endif()
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# Adds each of the folders, in order, that has a CMakeLists.txt.
function(korvelpi_add_folders)
    foreach(folder IN LISTS ARGN)
        file(GLOB present CONFIGURE_DEPENDS ${folder}/CMakeLists.txt)
        if(present)
            add_subdirectory(${folder})
        endif()
    endforeach()
endfunction()

# Links the layers into a library for a host to load, which exports what the version script lists and nothing else.
# Every object of every layer goes in, so code that no export reaches is still known to link.
function(korvelpi_module name version_script)
    get_property(objects GLOBAL PROPERTY KORVELPI_OBJECTS)
    add_library(${name} MODULE ${objects} ${ARGN})
    target_link_libraries(${name} PRIVATE korvelpi_plugin)
    target_link_options(${name} PRIVATE LINKER:--version-script=${version_script} LINKER:--as-needed)
    set_target_properties(${name} PROPERTIES LINK_DEPENDS ${version_script})
    if(NOT KORVELPI_SANITIZE)
        target_link_options(${name} PRIVATE LINKER:--no-undefined)
    endif()
endfunction()
