#pragma once

#include "platform/sys/Error.h"

namespace platform::sys {

// A folder that another account owns, or could have put where it stands, refused by
// checkPrivateFolder. Its description says which folder and why; its code is EPERM.
class UntrustedFolderError : public SystemError {
public:
    using SystemError::SystemError;
};

}  // namespace platform::sys
