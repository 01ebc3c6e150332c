# The libraries the build uses where they are found and goes without where
# they are not. Every such lookup goes through these two macros, so that
# TARVICK_WITHOUT_OPTIONAL builds the tree as a machine without any of them
# gets it: scripts/check-optional builds that configuration under -Werror,
# and fails on an optional lookup made any other way.
option(TARVICK_WITHOUT_OPTIONAL "Build as if no optional library were installed" OFF)

# pkg_check_modules(PREFIX QUIET IMPORTED_TARGET MODULE...) unless the
# optional libraries are switched off; PREFIX_FOUND tells either way.
macro(tarvick_optional_modules prefix)
  if(TARVICK_WITHOUT_OPTIONAL)
    set(${prefix}_FOUND FALSE)
  else()
    pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${ARGN})
  endif()
endmacro()

# find_package(NAME ARGS...) unless the optional libraries are switched
# off, when NAME_FOUND is false and so is every component's.
macro(tarvick_optional_package name)
  if(TARVICK_WITHOUT_OPTIONAL)
    set(${name}_FOUND FALSE)
    foreach(_tarvick_component IN ITEMS ${ARGN})
      set(${name}_${_tarvick_component}_FOUND FALSE)
    endforeach()
  else()
    find_package(${name} ${ARGN})
  endif()
endmacro()
