# Places the release's module next to the intro program when the content build has made it.
if(EXISTS "${SOURCE}")
  file(COPY_FILE "${SOURCE}" "${DEST}" ONLY_IF_DIFFERENT)
else()
  message(STATUS "intro: ${SOURCE} is not built; the intro will look for cp-quern.s3m in its --dir")
endif()
