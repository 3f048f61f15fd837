{CALL Security}
