-- The service login of the mail sender (user "syscreat", password "GaLlEoN"),
-- kept in the server's security database. Run as SYSDBA; repeatable.
CREATE OR ALTER USER syscreat PASSWORD 'GaLlEoN';
COMMIT;
