# The disk for DOS users from the files of the DOS build:
#   cmake -DDIR=build/dos -DMFORMAT=... -DMCOPY=... -DZIP=... -P dist.cmake
# writes DIR/KOLVEX.IMG, a 1.44 MB FAT12 floppy image labelled KOLVEX, and
# DIR/KOLVEX.ZIP, each holding KOLVEX.EXE, KOLSNAP.EXE and KOLVEX.TXT. The
# files' dates (and the label's, and the volume serial number) are the
# build's time, or SOURCE_DATE_EPOCH when it is set, in UTC, so that the same
# sources and epoch give the same bytes, in the image and in the zip.
cmake_minimum_required(VERSION 3.25)

set(files KOLVEX.EXE KOLSNAP.EXE KOLVEX.TXT)
get_filename_component(DIR "${DIR}" ABSOLUTE)
foreach(tool MFORMAT MCOPY)
  if(NOT ${tool} OR NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "dist: mtools is not installed (Debian: apt-get install mtools); "
                        "KOLVEX.IMG is made with its mformat and mcopy")
  endif()
endforeach()
if(NOT ZIP OR NOT EXISTS "${ZIP}")
  message(FATAL_ERROR "dist: zip is not installed (Debian: apt-get install zip); KOLVEX.ZIP is made with it")
endif()

# string(TIMESTAMP) itself takes SOURCE_DATE_EPOCH when it is set.
string(TIMESTAMP epoch "%s" UTC)
if(NOT epoch MATCHES "^[0-9]+$" OR epoch LESS 315532800)
  message(FATAL_ERROR "dist: SOURCE_DATE_EPOCH '${epoch}' is not a time from 1980 on, as FAT dates need")
endif()
# mformat dates the volume label by SOURCE_DATE_EPOCH too; all in UTC.
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
set(ENV{TZ} "UTC")
math(EXPR serial "${epoch} & 0xFFFFFFFF" OUTPUT_FORMAT HEXADECIMAL)
string(SUBSTRING "${serial}" 2 -1 serial)
string(LENGTH "${serial}" n)
math(EXPR pad "8 - ${n}")
string(REPEAT "0" ${pad} zeros)
set(serial "${zeros}${serial}")

set(stage "${DIR}/dist")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
foreach(f IN LISTS files)
  if(NOT EXISTS "${DIR}/${f}")
    message(FATAL_ERROR "dist: no ${DIR}/${f}")
  endif()
  file(COPY_FILE "${DIR}/${f}" "${stage}/${f}")
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${stage}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " line)
    message(FATAL_ERROR "dist: '${line}' failed (${rc})")
  endif()
endfunction()

# The zip keeps each file's Unix mode: the same for every build, whatever
# the umask or the build's own modes.
list(TRANSFORM files PREPEND "${stage}/" OUTPUT_VARIABLE staged)
file(CHMOD ${staged} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
run(touch -d "@${epoch}" ${files})

set(image "${DIR}/KOLVEX.IMG")
file(REMOVE "${image}" "${stage}/KOLVEX.IMG")
run("${MFORMAT}" -C -f 1440 -v KOLVEX -N ${serial} -i "${stage}/KOLVEX.IMG" ::)
run("${MCOPY}" -m -i "${stage}/KOLVEX.IMG" ${files} ::)
file(SIZE "${stage}/KOLVEX.IMG" size)
if(NOT size EQUAL 1474560)
  message(FATAL_ERROR "dist: KOLVEX.IMG has ${size} bytes, not 1474560")
endif()
file(RENAME "${stage}/KOLVEX.IMG" "${image}")

# -X leaves out the extra fields (the access and change times, the owner)
# that would differ from build to build: each entry keeps its DOS date and
# time, from the files' times above read in UTC. ZIPOPT and ZIP in the
# environment would add options of their own.
unset(ENV{ZIPOPT})
unset(ENV{ZIP})
run("${ZIP}" -X -q "${stage}/KOLVEX.ZIP" ${files})
file(RENAME "${stage}/KOLVEX.ZIP" "${DIR}/KOLVEX.ZIP")
file(REMOVE_RECURSE "${stage}")
