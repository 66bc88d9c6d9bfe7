# Fails when an include points up or sideways between the source floors, or
# when a source file of platform/ sits outside the folder of its library.
# Floors, top down: commands and screens (side by side), engine, platform;
# reader/, what lies beyond the original, stands beside them over engine/,
# and nothing below it knows of it.
set(forbidden_commands "screens/|reader/")
set(forbidden_screens "commands/|reader/")
set(forbidden_reader "commands/|screens/")
set(forbidden_engine "commands/|screens/|reader/")
set(forbidden_platform "engine/|commands/|screens/|reader/")
set(offenders "")
foreach(floor IN ITEMS commands screens reader engine platform)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${floor}/*.cpp ${SOURCE_DIR}/${floor}/*.h)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${forbidden_${floor}})")
    if(lines)
      list(APPEND offenders "${source}: ${lines}")
    endif()
  endforeach()
endforeach()
file(GLOB loose ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.h)
foreach(source IN LISTS loose)
  list(APPEND offenders "${source}: outside a folder of platform/")
endforeach()
if(offenders)
  message(FATAL_ERROR "includes against the floors:\n${offenders}")
endif()
