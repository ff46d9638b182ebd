<?php
// A CardDAV server for the tests on Debian's SabreDAV, with its data in one
// SQLite file and Digest log-in.
//   php sabredav.php DIR                   makes DIR/db.sqlite: user ana, password
//                                          s3cret, one address book "contacts"
//   DORVANE_SABRE_DIR=DIR php -S 127.0.0.1:PORT sabredav.php
//                                          serves it; each request answered is
//                                          noted in DIR/requests
// The library is older than PHP 8: its deprecation notices would spoil replies.
error_reporting(E_ALL & ~E_DEPRECATED & ~E_STRICT);
ini_set('display_errors', 'stderr');
require_once 'Sabre/autoload.php';

const REALM = 'SabreDAV';

if (PHP_SAPI === 'cli') {
    $pdo = new PDO('sqlite:' . $argv[1] . '/db.sqlite');
    $pdo->setAttribute(PDO::ATTR_ERRMODE, PDO::ERRMODE_EXCEPTION);
    // The tables the library's PDO back ends read and write.
    $pdo->exec('CREATE TABLE users (id INTEGER PRIMARY KEY ASC, username TEXT UNIQUE, digesta1 TEXT)');
    $pdo->exec('CREATE TABLE principals (id INTEGER PRIMARY KEY ASC, uri TEXT UNIQUE, email TEXT, '
               . 'displayname TEXT, vcardurl TEXT)');
    $pdo->exec('CREATE TABLE groupmembers (id INTEGER PRIMARY KEY ASC, principal_id INTEGER, member_id INTEGER, '
               . 'UNIQUE(principal_id, member_id))');
    $pdo->exec('CREATE TABLE addressbooks (id INTEGER PRIMARY KEY ASC, principaluri TEXT, displayname TEXT, '
               . 'uri TEXT, description TEXT, ctag INTEGER)');
    $pdo->exec('CREATE TABLE cards (id INTEGER PRIMARY KEY ASC, addressbookid INTEGER, carddata BLOB, uri TEXT, '
               . 'lastmodified INTEGER)');
    $pdo->prepare('INSERT INTO users (username, digesta1) VALUES (?, ?)')
        ->execute(['ana', md5('ana:' . REALM . ':s3cret')]);
    $pdo->exec("INSERT INTO principals (uri, email, displayname) VALUES ('principals/ana', 'ana@example.org', 'Ana')");
    $pdo->exec("INSERT INTO addressbooks (principaluri, displayname, uri, description, ctag) "
               . "VALUES ('principals/ana', 'Contacts', 'contacts', '', 1)");
    exit(0);
}

$dir = getenv('DORVANE_SABRE_DIR');
$pdo = new PDO('sqlite:' . $dir . '/db.sqlite');
$pdo->setAttribute(PDO::ATTR_ERRMODE, PDO::ERRMODE_EXCEPTION);
// Workers write at the same time: wait for the database rather than fail.
$pdo->setAttribute(PDO::ATTR_TIMEOUT, 30);

$principals = new Sabre\DAVACL\PrincipalBackend\PDO($pdo);
$server = new Sabre\DAV\Server([
    new Sabre\DAVACL\PrincipalCollection($principals),
    new Sabre\CardDAV\AddressBookRoot($principals, new Sabre\CardDAV\Backend\PDO($pdo)),
]);
$server->setBaseUri('/');
$server->addPlugin(new Sabre\DAV\Auth\Plugin(new Sabre\DAV\Auth\Backend\PDO($pdo), REALM));
$server->addPlugin(new Sabre\CardDAV\Plugin());
$server->addPlugin(new Sabre\DAVACL\Plugin());
$server->exec();

file_put_contents($dir . '/requests',
                  $_SERVER['REQUEST_METHOD'] . ' ' . $_SERVER['REQUEST_URI'] . ' ' . http_response_code() . "\n",
                  FILE_APPEND | LOCK_EX);
