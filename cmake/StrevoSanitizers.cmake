# STREVO_SANITIZE=address;undefined or STREVO_SANITIZE=thread instruments every target.
if(STREVO_SANITIZE)
  string(REPLACE ";" "," _strevo_san "${STREVO_SANITIZE}")
  add_compile_options(-fsanitize=${_strevo_san} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${_strevo_san})
endif()
