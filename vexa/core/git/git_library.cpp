// The git library; its services are in the files beside this one.
