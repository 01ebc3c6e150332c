#include "archives/libarchive_loader.h"

#include <dlfcn.h>

#include <mutex>

namespace tarvick::fsys_tool {
namespace {

std::string loaderError(const char* name) {
  const char* why = ::dlerror();
  return std::string("cannot load ") + name + ", the library fsys reads archives with: " +
         (why ? why : "no reason given");
}

}  // namespace

std::unique_ptr<const LibArchive> loadLibArchive(const char* name, std::string& error) {
  // RTLD_NOW: a library that lacks what it needs fails here, once, rather
  // than in the middle of an archive. RTLD_LOCAL: nothing else in fsys is
  // to find libarchive's symbols by chance.
  void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = loaderError(name);
    return nullptr;
  }
  auto lib = std::make_unique<LibArchive>();
  // dlsym's null may be a symbol's value; only dlerror tells a lookup that
  // failed, so it is cleared before each.
#define TARVICK_LIBARCHIVE_LOOKUP(function)                                         \
  ::dlerror();                                                                      \
  lib->function = reinterpret_cast<decltype(&::function)>(::dlsym(handle, #function)); \
  if (lib->function == nullptr) {                                                   \
    error = loaderError(name);                                                      \
    ::dlclose(handle);                                                              \
    return nullptr;                                                                 \
  }
  TARVICK_LIBARCHIVE_FUNCTIONS(TARVICK_LIBARCHIVE_LOOKUP)
#undef TARVICK_LIBARCHIVE_LOOKUP
  return lib;
}

const LibArchive* libArchive(std::string* error) {
  static std::once_flag once;
  static std::unique_ptr<const LibArchive> lib;
  static std::string why;
  std::call_once(once, [] { lib = loadLibArchive(kLibArchiveName, why); });
  if (!lib && error != nullptr) *error = why;
  return lib.get();
}

}  // namespace tarvick::fsys_tool
