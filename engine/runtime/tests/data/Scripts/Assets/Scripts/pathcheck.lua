return "file beside the folder"
