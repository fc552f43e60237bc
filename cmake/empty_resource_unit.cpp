// Keeps the resource object library non-empty while no resource file exists yet.
