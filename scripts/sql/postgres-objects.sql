-- The Pellax tables and the test objects of the data access layer in a
-- PostgreSQL database, owned by the service login; created when missing
-- (existing tables and rows are kept). Run by the superuser; repeatable.
SET client_min_messages = warning;
SET ROLE syscreat;

CREATE TABLE IF NOT EXISTS blobsettings (
  bs_userid  integer  NOT NULL,
  bs_setting smallint NOT NULL,
  bs_blob    bytea
);

-- The mail queue with the body and the recipient list as unlimited text
-- (the text BLOB form of a Firebird database) ...
CREATE TABLE IF NOT EXISTS MAILMESSAGES (
  MM_ID       integer NOT NULL PRIMARY KEY,
  MM_ISSENT   integer DEFAULT 0,
  MM_SUBJECT  varchar(512),
  MM_MASSAGE  text,
  MM_USERID   varchar(32),
  MM_SENDER   varchar(256),
  MM_RECIVERS text
);

-- ... and with every text column as VARCHAR.
CREATE TABLE IF NOT EXISTS MAILMESSAGES_VC (
  MM_ID       integer NOT NULL PRIMARY KEY,
  MM_ISSENT   integer DEFAULT 0,
  MM_SUBJECT  varchar(512),
  MM_MASSAGE  varchar(8000),
  MM_USERID   varchar(32),
  MM_SENDER   varchar(256),
  MM_RECIVERS varchar(2000)
);

CREATE SEQUENCE IF NOT EXISTS seq_dvk_test;
-- Its values are beyond 32 bits.
CREATE SEQUENCE IF NOT EXISTS seq_dvk_large START WITH 3000000000;

-- Session variables: sv.set(name, value) keeps the value for the session,
-- readable with current_setting('sv.' || name).
CREATE SCHEMA IF NOT EXISTS sv;
CREATE OR REPLACE FUNCTION sv.set(name text, value text) RETURNS text
  LANGUAGE sql VOLATILE
  AS $$ SELECT set_config('sv.' || name, value, false) $$;

RESET ROLE;
