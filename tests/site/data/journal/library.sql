-- The journal site: run on a fresh library database (after its schema is made).
-- "Journal" is the site; News (with Local below it), Travel and an empty Notes below it.
INSERT INTO cat (pid, uuid, name, docName, catType, sort, sortType, siteURL, siteSkinName, siteLastBuildDate,
                 siteBuildPath, siteDateFormat, sitePageSize, siteListTextNum, siteName, siteDes, siteShareCode,
                 siteOther, siteMainMenuData, siteExtDef, siteExtValue, sitePostExtDef, siteEnableLaTeX,
                 siteEnableChart)
VALUES (0, 18000000000100, 'Journal', '', 11, 1, 0, 'https://journal.example.org', 'Plain', 0, 'journal',
        'MMMM d, yyyy', 2, 120, 'The Journal', 'Notes from the harbour and the road', '', 'Made with care', '',
        '', '{"subtitle":"Written slowly"}', '', 0, 1);
INSERT INTO cat (pid, uuid, name, docName, catType, sort) VALUES (18000000000100, 18000000000110, 'News', 'news', 13, 1);
INSERT INTO cat (pid, uuid, name, docName, catType, sort) VALUES (18000000000110, 18000000000111, 'Local', '', 13, 1);
INSERT INTO cat (pid, uuid, name, docName, catType, sort) VALUES (18000000000100, 18000000000120, 'Travel', '', 13, 2);
INSERT INTO cat (pid, uuid, name, docName, catType, sort) VALUES (18000000000100, 18000000000130, 'Notes', '', 13, 3);

-- Posts (type 0) and pages (type 1); 3001 is in the Trash.
INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)
VALUES (18000000001001, 0, 1, 5, 1700000000, 1700000000, 1709251200, 'hello world', '', '');
INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)
VALUES (18000000001002, 0, 1, 4, 1700000000, 1700000000, 1707523200, 'town-meeting', '', '');
INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)
VALUES (18000000001003, 0, 1, 3, 1690000000, 1700000000, 1692489600, '', '', '');
INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)
VALUES (18000000001004, 0, 1, 2, 1670000000, 1700000000, 1672876800, 'housekeeping', '', '');
INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)
VALUES (18000000001005, 0, 1, 1, 1660000000, 1700000000, 1669766400, 'rail-strike', '', '');
INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)
VALUES (18000000002001, 1, 1, 1, 1600000000, 1700000000, 1600000000, 'about', '', '');
INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)
VALUES (18000000002002, 1, 1, 1, 1600000000, 1700000000, 1600000000, 'colophon', '', '');
INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)
VALUES (18000000003001, 0, 0, 1, 1700000000, 1700000000, 1709337600, 'withdrawn', '', '');

INSERT INTO cat_article (aid, rid) VALUES (18000000001001, 18000000000110);
INSERT INTO cat_article (aid, rid) VALUES (18000000001002, 18000000000111);
INSERT INTO cat_article (aid, rid) VALUES (18000000001003, 18000000000120);
INSERT INTO cat_article (aid, rid) VALUES (18000000001004, 18000000000100);
INSERT INTO cat_article (aid, rid) VALUES (18000000001005, 18000000000110);
INSERT INTO cat_article (aid, rid) VALUES (18000000001005, 18000000000120);
INSERT INTO cat_article (aid, rid) VALUES (18000000002001, 18000000000100);
INSERT INTO cat_article (aid, rid) VALUES (18000000002002, 18000000000100);
INSERT INTO cat_article (aid, rid) VALUES (18000000003001, 18000000000110);
