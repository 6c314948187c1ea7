return "init of the folder"
