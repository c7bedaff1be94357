// While it lives, the calling thread obeys file permissions even when it runs as root.
#pragma once

// The tests run as root, whom mode bits do not stop. Dropping the two capabilities that override
// them from the thread's effective set (they stay permitted and come back at the end) makes a
// mode-0 file one that exists but cannot be opened, as it is for an ordinary user.
class WithoutFileAccessOverride {
public:
    WithoutFileAccessOverride();
    ~WithoutFileAccessOverride();
    WithoutFileAccessOverride(const WithoutFileAccessOverride&) = delete;
    WithoutFileAccessOverride& operator=(const WithoutFileAccessOverride&) = delete;

private:
    bool _dropped = false;
};
