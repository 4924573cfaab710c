// A file in a folder that is no floor.
