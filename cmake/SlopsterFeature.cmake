# Optional parts of the build. Each one is a cache variable SLOPSTER_<NAME> with three
# values:
#   AUTO  (the default) built when its dependencies are found; otherwise one line at
#         configure time says what was left out and why
#   ON    required: a missing dependency stops the configure
#   OFF   never built
#
# Declare one and decide it from what was found:
#
#   slopster_feature(GPIO "the GPIO track through libgpiod")
#   if(SLOPSTER_WANT_GPIO)
#     pkg_check_modules(GPIOD IMPORTED_TARGET libgpiod)
#   endif()
#   slopster_feature_decide(GPIO NEEDS GPIOD_FOUND "libgpiod (libgpiod-dev)")
#   if(SLOPSTER_HAVE_GPIO) ... endif()
#
# or, for a single pkg-config module, in one call that also makes PkgConfig::<PREFIX>:
#
#   slopster_pkg_feature(GPIO "the GPIO track through libgpiod" GPIOD libgpiod libgpiod-dev)
#
# SLOPSTER_WANT_<NAME> is true unless the feature is OFF; SLOPSTER_HAVE_<NAME> is true
# when it is built. Every decision is also listed by slopster_feature_summary().

include_guard(GLOBAL)

function(slopster_feature name doc)
  set(SLOPSTER_${name} AUTO CACHE STRING "${doc}: AUTO (when found), ON (required) or OFF")
  set_property(CACHE SLOPSTER_${name} PROPERTY STRINGS AUTO ON OFF)
  string(TOUPPER "${SLOPSTER_${name}}" value)
  # Accept the usual spellings of a CMake boolean as well.
  if(value MATCHES "^(ON|YES|TRUE|Y|1)$")
    set(value ON)
  elseif(value MATCHES "^(OFF|NO|FALSE|N|0)$")
    set(value OFF)
  elseif(NOT value STREQUAL "AUTO")
    message(FATAL_ERROR "SLOPSTER_${name} is '${SLOPSTER_${name}}'; use AUTO, ON or OFF")
  endif()
  set(SLOPSTER_${name}_MODE ${value} PARENT_SCOPE)
  if(value STREQUAL "OFF")
    set(SLOPSTER_WANT_${name} OFF PARENT_SCOPE)
  else()
    set(SLOPSTER_WANT_${name} ON PARENT_SCOPE)
  endif()
  set_property(GLOBAL APPEND PROPERTY SLOPSTER_FEATURES ${name})
  set_property(GLOBAL PROPERTY SLOPSTER_FEATURE_DOC_${name} "${doc}")
endfunction()

# slopster_feature_decide(NAME FOUND <var> [<var>...] MISSING <text>)
# slopster_feature_decide(NAME NEEDS <var> <text> [<var> <text>...])
# FOUND lists variables that must all be true and MISSING says what to install; or
# NEEDS pairs each variable with what to install when it is false, and the notice
# names only what is missing.
function(slopster_feature_decide name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MISSING" "FOUND;NEEDS")
  if(arg_NEEDS)
    set(arg_MISSING "")
    while(arg_NEEDS)
      list(POP_FRONT arg_NEEDS var text)
      list(APPEND arg_FOUND ${var})
      if(NOT ${var})
        list(APPEND arg_MISSING "${text}")
      endif()
    endwhile()
    list(JOIN arg_MISSING " and " arg_MISSING)
  endif()
  set(mode ${SLOPSTER_${name}_MODE})
  set(have OFF)
  if(NOT mode STREQUAL "OFF")
    set(have ON)
    foreach(var IN LISTS arg_FOUND)
      if(NOT ${var})
        set(have OFF)
      endif()
    endforeach()
    if(NOT have)
      get_property(doc GLOBAL PROPERTY SLOPSTER_FEATURE_DOC_${name})
      if(mode STREQUAL "ON")
        message(FATAL_ERROR "SLOPSTER_${name}=ON, but ${doc} needs ${arg_MISSING}, which was not found")
      endif()
      message(NOTICE "-- slopster: without ${doc} (missing ${arg_MISSING}; -DSLOPSTER_${name}=OFF silences this)")
    endif()
  endif()
  set(SLOPSTER_HAVE_${name} ${have} PARENT_SCOPE)
  set_property(GLOBAL PROPERTY SLOPSTER_FEATURE_HAVE_${name} ${have})
endfunction()

# slopster_pkg_feature(NAME DOC PREFIX MODULE PACKAGE): a feature that is one pkg-config
# module; PkgConfig::<PREFIX> is the imported target when it is built.
function(slopster_pkg_feature name doc prefix module package)
  slopster_feature(${name} "${doc}")
  set(found OFF)
  if(SLOPSTER_WANT_${name} AND PKG_CONFIG_FOUND)
    pkg_check_modules(${prefix} QUIET IMPORTED_TARGET GLOBAL ${module})
    set(found ${${prefix}_FOUND})
    foreach(v FOUND INCLUDE_DIRS LIBRARIES VERSION)
      set(${prefix}_${v} ${${prefix}_${v}} PARENT_SCOPE)
    endforeach()
  endif()
  slopster_feature_decide(${name} FOUND found MISSING "${module} (${package})")
  set(SLOPSTER_WANT_${name} ${SLOPSTER_WANT_${name}} PARENT_SCOPE)
  set(SLOPSTER_HAVE_${name} ${SLOPSTER_HAVE_${name}} PARENT_SCOPE)
endfunction()

function(slopster_feature_summary)
  get_property(names GLOBAL PROPERTY SLOPSTER_FEATURES)
  set(on "")
  set(off "")
  foreach(name IN LISTS names)
    get_property(have GLOBAL PROPERTY SLOPSTER_FEATURE_HAVE_${name})
    if(have)
      list(APPEND on ${name})
    else()
      list(APPEND off ${name})
    endif()
  endforeach()
  list(JOIN on " " on)
  list(JOIN off " " off)
  if(off STREQUAL "")
    set(off "none")
  endif()
  if(on STREQUAL "")
    set(on "none")
  endif()
  message(STATUS "slopster features built: ${on}; left out: ${off}")
endfunction()
