# Installs the build into a fresh prefix, starts the installed program offscreen with a
# fresh user folder, and checks that it found its data: the user folder holds the copied
# defaults and the settings of a first start. The program waits for its splash to be closed,
# so it is stopped once its settings show that the start-up ran.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(file bin/tovalis "share/tovalis/xml/tov - Functions.xml"
        "share/tovalis/xml/tov - English.xml" share/applications/tovalis.desktop
        share/icons/hicolor/scalable/apps/tovalis.svg)
    if(NOT EXISTS "${prefix}/${file}")
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

set(data ${WORK_DIR}/data)
file(MAKE_DIRECTORY ${WORK_DIR}/home)
set(user ${data}/tovalis)
# Stopped once the start-up has written its plug-in mode, or after 20 seconds.
execute_process(COMMAND sh -c [[
    ini=$1
    shift
    env QT_QPA_PLATFORM=offscreen XDG_DATA_HOME="$1" HOME="$2" "$3" &
    pid=$!
    i=0
    while [ $i -lt 100 ] && ! grep -qs '^PluginMode=' "$ini"; do sleep 0.2; i=$((i + 1)); done
    sleep 0.5
    kill $pid 2>/dev/null
    wait $pid 2>/dev/null
    exit 0
]] sh ${user}/Tovalis.ini ${data} ${WORK_DIR}/home ${prefix}/bin/tovalis
                TIMEOUT 30 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT EXISTS "${user}/Tovalis.ini")
    message(FATAL_ERROR "the installed program wrote no settings (${rc}): ${out}")
endif()
file(READ "${user}/Tovalis.ini" ini)
foreach(line "Definitions=tov - Functions.xml" "CurLanguage=English" "PluginMode=avsi")
    string(FIND "${ini}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "settings lack '${line}':\n${ini}")
    endif()
endforeach()
foreach(file "xml/tov - Functions.xml" "xml/tov - English.xml" avs)
    if(NOT EXISTS "${user}/${file}")
        message(FATAL_ERROR "the user folder lacks ${file}")
    endif()
endforeach()
if(EXISTS ${prefix}/bin/Tovalis.ini OR EXISTS ${prefix}/bin/avs)
    message(FATAL_ERROR "the installed program wrote beside its executable")
endif()
