# `cmake --install` puts the plug-ins and the app where Linux hosts and shells look for them:
#   a prefix inside the home folder (say ~/.local)   ~/.vst3, ~/.lv2 and <prefix>/bin
#   any other prefix (/usr, /usr/local, a package)   <prefix>/lib/vst3, <prefix>/lib/lv2, <prefix>/bin
# The prefix is read when installing, so `cmake --install build --prefix ~/.local` works on any
# build. `cpack -G DEB` makes a Debian package of the system layout under /usr.
if(NOT VORLO_BUILD_PLUGIN_FORMATS)
    return()
endif()

install(CODE [[
    set(home "$ENV{HOME}")
    if(home AND NOT home STREQUAL "/" AND (CMAKE_INSTALL_PREFIX STREQUAL home OR CMAKE_INSTALL_PREFIX MATCHES "^${home}/"))
        set(vorlo_VST3_dir "${home}/.vst3")
        set(vorlo_LV2_dir "${home}/.lv2")
    else()
        set(vorlo_VST3_dir "${CMAKE_INSTALL_PREFIX}/lib/vst3")
        set(vorlo_LV2_dir "${CMAKE_INSTALL_PREFIX}/lib/lv2")
    endif()
]])

# A reinstall replaces the bundles whole, so no file of an older build stays behind in them.
foreach(format VST3 LV2)
    install(CODE "
        file(REMOVE_RECURSE \"\$ENV{DESTDIR}\${vorlo_${format}_dir}/$<TARGET_PROPERTY:Vorlo,JUCE_PRODUCT_NAME>.${format}\")
        file(INSTALL \"$<GENEX_EVAL:$<TARGET_PROPERTY:Vorlo_${format},JUCE_PLUGIN_ARTEFACT_FILE>>\"
             DESTINATION \"\${vorlo_${format}_dir}\" USE_SOURCE_PERMISSIONS)
        message(STATUS \"VORLO ${format}: \${vorlo_${format}_dir}\")")
endforeach()

install(PROGRAMS "$<TARGET_FILE:Vorlo_Standalone>" DESTINATION bin RENAME vorlo)

set(CPACK_PACKAGE_NAME vorlo)
set(CPACK_PACKAGE_VENDOR "Vorlo")
set(CPACK_PACKAGE_CONTACT "hello@vorlo.dev")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Breakbeat slicing instrument (VST3, LV2 and stand-alone)")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The staging folder goes into DESTDIR, so the install code above sees the package's own prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The app plays through JACK when JUCE finds its library at run time.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VORLO_WEBSITE}")
include(CPack)
