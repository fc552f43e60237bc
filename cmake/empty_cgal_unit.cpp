// Keeps the CGAL object library non-empty while no geometry unit uses CGAL yet.
