# One static library per source folder. Each folder names the folders it may use; the
# include check in scripts/ holds the sources to the same list.
#   tovalis_library(<folder> [SUBDIRS dir...] [PUBLIC libs...] [PRIVATE libs...])
# makes tovalis_<folder> with the alias tovalis::<folder> from the folder's *.cpp files (and
# those of the sub-folders named).
function(tovalis_library folder)
    cmake_parse_arguments(ARG "" "" "SUBDIRS;PUBLIC;PRIVATE" ${ARGN})
    set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(sub ${ARG_SUBDIRS})
        list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${globs})
    add_library(tovalis_${folder} STATIC ${sources})
    add_library(tovalis::${folder} ALIAS tovalis_${folder})
    # Includes name their folder ("graph/clsFilter.h"), so every library sees src/.
    target_include_directories(tovalis_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tovalis_${folder} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# Links a test, benchmark or fuzz target with the libraries of the folders its source
# includes from, and nothing more, so that a parser's fuzz target does not pull in FFmpeg.
function(tovalis_link_by_includes target source)
    file(STRINGS ${source} lines REGEX "^#include \"[a-z]+/")
    set(folders "")
    foreach(line ${lines})
        string(REGEX REPLACE "^#include \"([a-z]+)/.*" "\\1" folder "${line}")
        if(TARGET tovalis::${folder})
            list(APPEND folders tovalis::${folder})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES folders)
    target_link_libraries(${target} PRIVATE ${folders})
endfunction()
