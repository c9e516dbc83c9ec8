#pragma once

#include "platform/sys/Error.h"

namespace platform::sys {

// A link that another account could have put where it stands, or changed since, refused by
// followLinks. Its description says which link and why; its code is EPERM.
class UntrustedLinkError : public SystemError {
public:
    using SystemError::SystemError;
};

}  // namespace platform::sys
