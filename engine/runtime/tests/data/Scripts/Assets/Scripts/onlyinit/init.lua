return "only an init"
