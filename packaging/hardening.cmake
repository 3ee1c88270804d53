# Debian's hardening for optimised builds: the flags dpkg-buildflags adds for
# DEB_BUILD_MAINT_OPTIONS=hardening=+all over those it gives with
# hardening=-all (fortified functions, the stack protector, RELRO with
# BIND_NOW, and whatever else the distribution counts as hardening), and PIE.
# Where dpkg-buildflags is missing the build is as the compiler makes it.
# Included from the top CMakeLists.txt.

set(dawn_harden_default OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND NOT DAWN_SANITIZE
   AND NOT DAWN_FUZZ)
  set(dawn_harden_default ON)
endif()
option(DAWN_HARDEN "Debian's hardening flags (from dpkg-buildflags)" ${dawn_harden_default})

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DAWN_HARDEN AND DPKG_BUILDFLAGS)
  function(dawn_hardening_flags kind out)
    foreach(setting "+all" "-all")
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=${setting}
                ${DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags${setting} UNIX_COMMAND "${flags}")
    endforeach()
    list(REMOVE_ITEM flags+all ${flags-all})
    set(${out} ${flags+all} PARENT_SCOPE)
  endfunction()
  dawn_hardening_flags(CPPFLAGS cpp_flags)
  dawn_hardening_flags(CXXFLAGS cxx_flags)
  dawn_hardening_flags(LDFLAGS ld_flags)
  add_compile_options(${cpp_flags} ${cxx_flags})
  add_link_options(${ld_flags})
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  list(JOIN cpp_flags " " shown)
  list(JOIN cxx_flags " " shown_cxx)
  list(JOIN ld_flags " " shown_ld)
  message(STATUS "Hardening: ${shown} ${shown_cxx} ${shown_ld}, PIE")
elseif(DAWN_HARDEN)
  message(STATUS "Hardening: no dpkg-buildflags, the compiler's defaults only")
endif()
