# Writes SITE/service-worker.js from TEMPLATE: the list of every file of the build in SITE and
# a cache name made from their contents, so that each build keeps a cache of its own.
# Run as: cmake -DSITE=... -DTEMPLATE=... -P offline-files.cmake
file(GLOB files RELATIVE "${SITE}" "${SITE}/*")
list(SORT files)
set(listed "\"./\"")
set(contents "")
foreach(name IN LISTS files)
    # The worker itself, and copies compressed for the server, are not files the page asks for.
    if(IS_DIRECTORY "${SITE}/${name}" OR name STREQUAL "service-worker.js"
       OR name MATCHES "\\.(gz|br)$")
        continue()
    endif()
    file(SHA256 "${SITE}/${name}" sum)
    string(APPEND contents "${name} ${sum}\n")
    string(APPEND listed ", \"${name}\"")
endforeach()
string(SHA256 build_hash "${contents}")
string(SUBSTRING "${build_hash}" 0 16 ZIBBLE_BUILD_HASH)
set(ZIBBLE_BUILD_FILES "${listed}")
configure_file("${TEMPLATE}" "${SITE}/service-worker.js" @ONLY)
