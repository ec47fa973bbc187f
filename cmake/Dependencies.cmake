find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(CURL REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL REQUIRED)
pkg_check_modules(TinyXML REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(TinyXML2 REQUIRED IMPORTED_TARGET tinyxml2)

# FFmpeg is opened at run time, so this target has its headers and none of its libraries. These versions are 5.1's.
pkg_check_modules(FFmpeg REQUIRED libavcodec>=59.37 libavformat>=59.27 libavutil>=57.28 libavfilter>=8.44
                  libswresample>=4.7)
add_library(ffmpeg_headers INTERFACE)
target_include_directories(ffmpeg_headers SYSTEM INTERFACE ${FFmpeg_INCLUDE_DIRS})
