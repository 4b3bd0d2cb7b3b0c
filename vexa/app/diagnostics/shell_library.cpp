// The application shell; its services are in the folders beside this one.
