# Copies every file of SOURCE into TARGET that is missing there or older than its source;
# copies that were changed since (by the program or by hand) are newer and stay.
file(GLOB_RECURSE files RELATIVE ${SOURCE} ${SOURCE}/*)
foreach(file IN LISTS files)
    if(NOT EXISTS "${TARGET}/${file}" OR "${SOURCE}/${file}" IS_NEWER_THAN "${TARGET}/${file}")
        get_filename_component(folder "${TARGET}/${file}" DIRECTORY)
        file(COPY "${SOURCE}/${file}" DESTINATION "${folder}")
    endif()
endforeach()
