# Fails when one of FILES includes a header of a folder under ROOT that is not in ALLOWED. See Layers.cmake.
# A quoted include must name a folder under ROOT; an include in angle brackets is checked when it names one, since
# ROOT is on every layer's include path and would otherwise let it pass.
cmake_minimum_required(VERSION 3.25)

foreach(file IN LISTS FILES)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*).*" "\\1;\\2" parts "${line}")
        list(GET parts 0 quote)
        list(GET parts 1 header)
        get_filename_component(folder ${header} DIRECTORY)
        while(folder AND NOT EXISTS ${ROOT}/${folder}/CMakeLists.txt)
            get_filename_component(folder ${folder} DIRECTORY)
        endwhile()
        if(quote STREQUAL "<" AND NOT folder)
            continue()
        endif()
        if(NOT folder IN_LIST ALLOWED)
            message(SEND_ERROR "${file} includes \"${header}\", whose folder it may not use")
        endif()
    endforeach()
endforeach()
