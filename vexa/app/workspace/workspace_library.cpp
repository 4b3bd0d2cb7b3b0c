// The workspace library; its models are in the files beside this one.
