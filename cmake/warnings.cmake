add_library(launcher_warnings INTERFACE)
target_compile_options(launcher_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(DUSKHOLLOW_WERROR)
  target_compile_options(launcher_warnings INTERFACE -Werror)
endif()

if(DUSKHOLLOW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# A program exports its copy of any function a library it links also defines, and the library
# then runs that copy: JavaScriptCore, built without type information, ran our sanitized copies
# of shared_ptr's inline code, whose type check fails on its objects ("invalid vptr" when it
# freed a script context). Inline code stays inside the program.
if(NOT WIN32)
  add_compile_options(-fvisibility-inlines-hidden)
endif()
