# Fails when docs/components.md differs from what `zuravi types` prints from the registry.
#   cmake -DZURAVI=<zuravi> -DDOC=<docs/components.md> -P check_doc.cmake
execute_process(COMMAND ${ZURAVI} types OUTPUT_VARIABLE generated RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zuravi types failed with ${rc}")
endif()
if(NOT EXISTS ${DOC})
  message(FATAL_ERROR "${DOC} is missing: write it with `zuravi types > docs/components.md`")
endif()
file(READ ${DOC} written)
if(NOT generated STREQUAL written)
  message(FATAL_ERROR "${DOC} is out of date with the type registry: regenerate it with `zuravi types > docs/components.md`")
endif()
