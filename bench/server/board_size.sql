SELECT count(*) FROM scores WHERE board = 'CgkIreefpop0EAIQAQ' AND period = 0;
