#pragma once

#include <stdio.h>

#include <memory>

namespace harpwell {

struct StreamCloser
{
    void operator()(FILE *stream) const { fclose(stream); }
};

// An open C stream, closed when the handle goes; a close whose result matters goes through release().
using StreamHandle = std::unique_ptr<FILE, StreamCloser>;

} // namespace harpwell
