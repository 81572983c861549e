-- The weekly span the server's submissions wrote (the store's period number).
SELECT max(period) FROM scores WHERE board = 'CgkIreefpop0EAIQAQ';
