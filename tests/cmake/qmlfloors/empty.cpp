// Nothing: the libraries only have to exist.
