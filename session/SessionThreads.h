#pragma once

// Whether the calling thread is a session worker. The worker runs the Disconnect procedure
// itself when the port is gone, and a thread cannot join itself.
bool OnSessionWorkerThread();
void MarkSessionWorkerThread();
