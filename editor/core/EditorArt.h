// The editor's images, drawn at build time (editor/art) and carried in the plug-in.
#pragma once

// Any thread: makes the images findable as module resources of type "PNG"; once per process.
void registerEditorArt();
