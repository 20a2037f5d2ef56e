// SPDX-License-Identifier: BSD-3-Clause
// Process-wide table of platform objects behind HANDLE values.
#ifndef TALVEN_PLATFORM_POSIX_HANDLE_TABLE_H
#define TALVEN_PLATFORM_POSIX_HANDLE_TABLE_H

#include <memory>

#include "platform/win32.h"

namespace platform::detail {

enum class ObjectKind { Mutex, Drive, File, Event };

class Object {
public:
    virtual ~Object() = default;
    virtual ObjectKind Kind() const = 0;
};

// Stores the object and gives its handle (a small value below 2^31).
HANDLE InsertHandle(std::shared_ptr<Object> object);
// The object behind a live handle of that kind, or null.
std::shared_ptr<Object> LookupHandle(HANDLE handle, ObjectKind kind);
// Removes the handle; false when it was not live.
bool RemoveHandle(HANDLE handle);

template <typename T>
std::shared_ptr<T> Lookup(HANDLE handle)
{
    return std::static_pointer_cast<T>(LookupHandle(handle, T::kKind));
}

}  // namespace platform::detail

#endif
