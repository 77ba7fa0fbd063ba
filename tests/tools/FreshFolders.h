#pragma once
// Every test starts with an empty settings folder and an empty cache folder of its own: a main
// window that closes writes the store, a scanned video its frame table, and no test may read or
// write the user's own files or another test's.

// Adds the listener that makes the folders to GoogleTest's; once, after InitGoogleTest.
void UseFreshFolders();
