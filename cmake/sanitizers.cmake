# MXD_SANITIZE=address builds with ASan and UBSan, MXD_SANITIZE=thread with TSan.
if(MXD_SANITIZE STREQUAL "address")
  # float-cast-overflow is not part of GCC's "undefined".
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
elseif(MXD_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT MXD_SANITIZE STREQUAL "")
  message(FATAL_ERROR "MXD_SANITIZE must be address, thread or empty")
endif()
