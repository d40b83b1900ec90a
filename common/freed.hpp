// Owning pointers to a C library's objects, each freed by that library's own function, e.g.
// `common::Freed<EVP_PKEY, EVP_PKEY_free>`. A null one is never passed to the function.
#pragma once

#include <memory>

namespace common {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* object) const {
    Free(object);
  }
};

template <class T, auto Free>
using Freed = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace common
