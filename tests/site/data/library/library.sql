-- The fixture site library: run on a fresh library database (after its schema is made).
-- Categories. "Blog" is the site: its sub-categories News (with Local below it), Notes and
-- Hostile (whose stored HTML name leads out of the site); "Other Site" already builds into
-- "Blog"; "Bare" has no theme and "Escape" a theme outside the themes folder.
INSERT INTO cat (pid, uuid, name, docName, catType, sort, sortType, siteURL, siteSkinName, siteLastBuildDate,
                 siteBuildPath, siteDateFormat, sitePageSize, siteListTextNum, siteName, siteDes, siteShareCode,
                 siteOther, siteMainMenuData, siteExtDef, siteExtValue, sitePostExtDef, siteEnableLaTeX,
                 siteEnableChart)
VALUES (0, 17000000000100, 'Blog', '', 11, 1, 0, 'https://example.org', 'basic', 0, '', '', 20, 0,
        'Example Site', 'Notes on things', '<!-- share -->', 'other', '', '', '{"subtitle":"Sub","siteName":"ext","empty":null}',
        '', 0, 0);
INSERT INTO cat (pid, uuid, name, docName, catType, sort) VALUES (17000000000100, 17000000000110, 'News', 'news', 13, 1);
INSERT INTO cat (pid, uuid, name, docName, catType, sort) VALUES (17000000000110, 17000000000111, 'Local', '', 13, 1);
INSERT INTO cat (pid, uuid, name, docName, catType, sort) VALUES (17000000000100, 17000000000120, 'Notes', '', 13, 2);
INSERT INTO cat (pid, uuid, name, docName, catType, sort) VALUES (17000000000100, 17000000000130, 'Hostile', '../x', 13, 3);
INSERT INTO cat (pid, uuid, name, docName, catType, sort, siteSkinName, siteBuildPath)
VALUES (0, 17000000000200, 'Other Site', '', 11, 2, 'basic', 'Blog');
INSERT INTO cat (pid, uuid, name, docName, catType, sort) VALUES (0, 17000000000300, 'Elsewhere', '', 12, 3);
INSERT INTO cat (pid, uuid, name, docName, catType, sort, siteSkinName) VALUES (0, 17000000000400, 'Bare', '', 11, 4, '');
INSERT INTO cat (pid, uuid, name, docName, catType, sort, siteSkinName)
VALUES (0, 17000000000500, 'Escape', '', 11, 5, '../outside');

-- Posts (type 0), newest first by article date; 1005 has no Markdown file. Pages (type 1) about
-- and contact. 3001 is in the Trash, 4001 outside the site.
INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)
VALUES (17000000001001, 0, 1, 5, 1600000000, 1680000000, 1677628800, 'first post', '', '{"mood":"happy","title":"ext"}');
INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)
VALUES (17000000001002, 0, 1, 4, 1600000000, 1680000000, 1675209600, '', '', '');
INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)
VALUES (17000000001003, 0, 1, 3, 1600000000, 1680000000, 1669852800, 'third', '', 'not json');
INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)
VALUES (17000000001004, 0, 1, 2, 1600000000, 1680000000, 1667260800, 'a/b', '', '');
INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)
VALUES (17000000001005, 0, 1, 1, 1600000000, 1680000000, 1622505600, '', '', '');
INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)
VALUES (17000000002001, 1, 1, 1, 1600000000, 1680000000, 1600000000, 'about', '', '');
INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)
VALUES (17000000002002, 1, 1, 1, 1600000000, 1680000000, 1600000000, 'contact', '', '');
INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)
VALUES (17000000003001, 0, 0, 1, 1600000000, 1680000000, 1600000000, 'trashed', '', '');
INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)
VALUES (17000000004001, 0, 1, 1, 1600000000, 1680000000, 1600000000, 'outside', '', '');

INSERT INTO cat_article (aid, rid) VALUES (17000000001001, 17000000000110);
INSERT INTO cat_article (aid, rid) VALUES (17000000001001, 17000000000300);
INSERT INTO cat_article (aid, rid) VALUES (17000000001002, 17000000000111);
INSERT INTO cat_article (aid, rid) VALUES (17000000001003, 17000000000120);
INSERT INTO cat_article (aid, rid) VALUES (17000000001003, 17000000000130);
INSERT INTO cat_article (aid, rid) VALUES (17000000001004, 17000000000100);
INSERT INTO cat_article (aid, rid) VALUES (17000000001005, 17000000000130);
INSERT INTO cat_article (aid, rid) VALUES (17000000002001, 17000000000100);
INSERT INTO cat_article (aid, rid) VALUES (17000000002002, 17000000000100);
INSERT INTO cat_article (aid, rid) VALUES (17000000003001, 17000000000110);
INSERT INTO cat_article (aid, rid) VALUES (17000000004001, 17000000000300);
