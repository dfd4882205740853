# A development key pair for launcher updates, made once in the build folder and never
# committed: the demo realm signs the updates it publishes with it, and this build trusts it.
find_program(DUSKHOLLOW_MINISIGN_TOOL minisign REQUIRED)
set(DUSKHOLLOW_DEV_UPDATE_KEY_DIR ${PROJECT_BINARY_DIR}/dev-update-key)
set(DUSKHOLLOW_DEV_UPDATE_SECRET ${DUSKHOLLOW_DEV_UPDATE_KEY_DIR}/minisign.key)
if(NOT EXISTS ${DUSKHOLLOW_DEV_UPDATE_SECRET})
  file(MAKE_DIRECTORY ${DUSKHOLLOW_DEV_UPDATE_KEY_DIR})
  execute_process(COMMAND ${DUSKHOLLOW_MINISIGN_TOOL} -G -W -f -p ${DUSKHOLLOW_DEV_UPDATE_KEY_DIR}/minisign.pub
                          -s ${DUSKHOLLOW_DEV_UPDATE_SECRET}
                  OUTPUT_QUIET RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "cannot make the development update key in ${DUSKHOLLOW_DEV_UPDATE_KEY_DIR}")
  endif()
endif()
execute_process(COMMAND base64 -w0 ${DUSKHOLLOW_DEV_UPDATE_KEY_DIR}/minisign.pub
                OUTPUT_VARIABLE DUSKHOLLOW_UPDATE_PUBKEY RESULT_VARIABLE encoded)
if(NOT encoded EQUAL 0)
  message(FATAL_ERROR "cannot read the development update key")
endif()
