// The UI kit; its state base, theme and widgets are in the folders beside this one.
